/*
 * Keeps one sample buffer, replaced only when too small.
 */
#include "engine/pass_worker.h"

namespace vantelo {

std::int16_t* PassWorker::buffers(std::size_t slots) {
  if (slots > bufferSlots_) {
    buffers_.reset(new std::int16_t[slots]);
    // Set after new, which may throw.
    bufferSlots_ = slots;
  }
  return buffers_.get();
}

}  // namespace vantelo
