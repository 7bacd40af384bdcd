#pragma once

#include <span>
#include <string>
#include <string_view>

#include "format/Result.h"
#include "format/Status.h"
#include "platform/CameraName.h"

namespace kadrel {

// What a shell offers when completing a value: nothing (free text), file or folder names, or
// fixed words with, when glob is set, the paths it matches (the video devices present).
enum class Offer { Nothing, Files, Folders, Words };

// One option of a program's command line, as its help, its parse and its shell completion
// know it.
struct ProgramOption {
  std::string_view name;       // "--camera"
  std::string_view valueName;  // what the value stands for ("SOURCE"); empty for a switch
  std::string_view help;       // what it does, without a full stop
  Offer offer = Offer::Nothing;
  std::string_view words = {};  // Offer::Words: the words, separated by blanks
  std::string_view glob = {};   // Offer::Words: a pattern of paths offered beside them
};

// The options that the app and kadrel-cli share: each is declared here once, for both.
inline constexpr std::string_view kFolderValue = "DIR";
inline constexpr ProgramOption kCameraOption{
    "--camera",
    "SOURCE",
    "auto (the first camera found), test (a moving test picture), none (no camera), a video "
    "device /dev/video0 to /dev/video255, a network camera rtsp://… or http(s)://… (MJPEG stream "
    "or snapshot), file:PATH (a video played over and over) or lavfi:GRAPH (an FFmpeg filter "
    "such as testsrc2)",
    Offer::Words,
    "auto test none",
    "/dev/video*"};
inline constexpr ProgramOption kPrivateDirOption{
    "--private-dir", kFolderValue,
    "Folder of settings.xml, and of kadrel.conf when given (default $XDG_DATA_HOME/kadrel; env "
    "KADREL_PRIVATE_DIR)",
    Offer::Folders};
inline constexpr ProgramOption kStorageRootOption{
    "--storage-root", kFolderValue,
    "Folder that holds the media folder \"Kadrel\" (default the documents folder; env "
    "KADREL_STORAGE_ROOT)",
    Offer::Folders};

// The shared options, for finding how a shell completes one by its name.
[[nodiscard]] std::span<const ProgramOption> sharedOptions();

// "--camera: <problem>": a problem with the value of option, as both programs say it.
[[nodiscard]] std::string problemWith(const ProgramOption& option, std::string_view problem);
// The camera the value of --camera names, or why it names none.
[[nodiscard]] Result<CameraName> readCamera(std::string_view text);
// Success when text can be the folder of the folder option named so: any text but the empty one.
[[nodiscard]] Status readFolder(std::string_view option, std::string_view text);

}  // namespace kadrel
