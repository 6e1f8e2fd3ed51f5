#pragma once

#include <exception>
#include <memory>
#include <string>

#include "engine/click.h"
#include "engine/pass.h"
#include "jobs/repair_marks.h"
#include "platform/message_box.h"

namespace vantelo {

class WorkerThread;

// How a job reaches the window. A job calls these on its own thread; the
// host carries each call over to the user-interface thread and carries them
// out there one at a time, in the order the job made them. messageBox blocks
// the job until the user has answered and returns the answer.
class JobHost : public ProgressSink, public Messenger {
public:
  // The last call of every job, made on its thread once its body has
  // returned; error holds what escaped the body (null after every ordinary
  // end, stops and reported failures included). Carried out after every
  // report made before it; there the host ends the job in the window and
  // then destroys it with delete.
  virtual void endJob(WorkerThread& job, std::exception_ptr error) = 0;

  // A box over the window tells a refusal with what the header reader
  // found on a second line, so that the user knows what to change.
  Answer refusalMessageBox(const std::string& path, const std::string& reason, const std::string& text) override;
};

// What a job takes over from the window when it starts; read-only afterwards.
struct JobInputs {
  std::string inputPath;
  std::string outputPath;
  Sensitivity sensitivity = Sensitivity::Mid;
  // The headers accepted: the passes' own rule, or the chunk walk.
  HeaderLayout layout = HeaderLayout::Searched;
  // Which repair: the spike test, or the wide mode.
  RepairMode repair = RepairMode::Spike;
  // When given, gathers where the pass's clicks are and how it ended, for
  // the review once the job has ended; the window does not touch it before.
  std::shared_ptr<RepairMarks> marks{};
};

// The body both job classes share: one pass in the given mode over the
// job's inputs, reporting to host and polling the job's stop request.
void runJobPass(PassMode mode, const JobInputs& inputs, const WorkerThread& job, JobHost& host);

}  // namespace vantelo
