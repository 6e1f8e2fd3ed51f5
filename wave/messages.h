#pragma once

// The texts the wave file operations and the passes show the user.
namespace vantelo::text {

inline constexpr const char* kOpenFailed = "ファイルのオープンに失敗しました。";
inline constexpr const char* kNotWaveName = "指定したファイルはWaveファイルではありません。";
inline constexpr const char* kUnsupportedWave =
    "指定したファイルはこのプログラムで処理できるWaveファイルではありません。";
inline constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";
inline constexpr const char* kFinished = "終了しました。";
inline constexpr const char* kWriteFailed = "ファイルの書き込みに失敗しました。";
inline constexpr const char* kReadFailed = "ファイルの読み込みに失敗しました。";

}  // namespace vantelo::text
