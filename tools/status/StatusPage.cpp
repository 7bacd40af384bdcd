#include "status/StatusPage.h"

#include <algorithm>

#include "capture/Capture.h"
#include "capture/CapturePlan.h"
#include "platform/Translation.h"

namespace kadrel::statuspage {

namespace {

template <class Number>
std::string numberOrNull(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : "null";
}

using State = StatusSnapshot::State;

std::string stateName(State state) {
  switch (state) {
    case State::Waiting:
      return "waiting";
    case State::Capturing:
      return "capturing";
    case State::Ended:
      return "ended";
  }
  return "ended";
}

std::string heading(State state) {
  switch (state) {
    case State::Waiting:
      return tr("Waiting for the camera");
    case State::Capturing:
      return tr("Capturing");
    case State::Ended:
      return tr("Capture ended");
  }
  return tr("Capture ended");
}

std::string framesText(const StatusSnapshot& snapshot) {
  const std::string taken = std::to_string(snapshot.frames);
  return snapshot.frameLimit
             ? fillIn(tr("{1} of {2}"), {taken, std::to_string(*snapshot.frameLimit)})
             : taken;
}

std::string remainingText(const StatusSnapshot& snapshot) {
  if (snapshot.state == State::Ended) return tr("none, the capture has ended");
  return snapshot.remainingSeconds ? Capture::formatElapsed(*snapshot.remainingSeconds)
                                   : tr("until stopped");
}

std::string freeText(const StatusSnapshot& snapshot) {
  return snapshot.freeBytes ? CapturePlan::freeSpaceText(*snapshot.freeBytes)
                            : tr("known after the first frame");
}

std::string frameElement(const StatusSnapshot& snapshot, const std::string& token) {
  if (!snapshot.frameJpeg) return "<p id=\"frame\">" + tr("No frame yet") + "</p>\n";
  // The frame number in the address makes the browser fetch each new frame.
  return "<img id=\"frame\" src=\"frame.jpg?token=" + token +
         "&amp;frame=" + std::to_string(snapshot.frames) + "\" alt=\"" + tr("The latest frame") +
         "\">\n";
}

std::string row(const std::string& id, const std::string& name, const std::string& value) {
  return "<dt>" + name + "</dt><dd id=\"" + id + "\">" + value + "</dd>\n";
}

std::string mirrorRow(const StatusSnapshot& snapshot) {
  if (!snapshot.mirrorWaiting) return "";
  return row("mirror", tr("Not yet mirrored"),
             CapturePlan::framesText(static_cast<long long>(*snapshot.mirrorWaiting)));
}

}  // namespace

std::string json(const StatusSnapshot& snapshot) {
  return "{\"state\":\"" + stateName(snapshot.state) + "\"" +
         ",\"frames\":" + std::to_string(snapshot.frames) +
         ",\"frameLimit\":" + numberOrNull(snapshot.frameLimit) +
         ",\"intervalSeconds\":" + std::to_string(snapshot.intervalSeconds) +
         ",\"elapsedSeconds\":" + std::to_string(snapshot.elapsedSeconds) +
         ",\"remainingSeconds\":" + numberOrNull(snapshot.remainingSeconds) +
         ",\"freeBytes\":" + numberOrNull(snapshot.freeBytes) +
         (snapshot.mirrorWaiting ? ",\"mirrorWaiting\":" + std::to_string(*snapshot.mirrorWaiting)
                                 : "") +
         "}\n";
}

std::string html(const StatusSnapshot& snapshot, const std::string& token) {
  const long long reload = std::max(1LL, snapshot.intervalSeconds);
  // TRANSLATORS: the language code of this catalogue, for the status page's lang attribute.
  return "<!DOCTYPE html>\n<html lang=\"" + tr("en") +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"" +
         std::to_string(reload) +
         "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         fillIn(tr("Kadrel capture: {1} frames"), {framesText(snapshot)}) +
         "</title>\n<style>\n"
         "body { font-family: sans-serif; margin: 1em; background: #161616; color: #eee; }\n"
         "img { display: block; max-width: 100%; height: auto; margin-bottom: 1em; }\n"
         "dt { float: left; clear: left; width: 9em; color: #aaa; }\n"
         "dd { margin: 0 0 0.3em 9em; }\n"
         "</style>\n</head>\n<body>\n<h1>" +
         heading(snapshot.state) + "</h1>\n" + frameElement(snapshot, token) + "<dl>\n" +
         row("frames", tr("Frames taken"), framesText(snapshot)) +
         row("elapsed", tr("Elapsed"), Capture::formatElapsed(snapshot.elapsedSeconds)) +
         row("remaining", tr("Remaining"), remainingText(snapshot)) +
         row("free", tr("Free space"), freeText(snapshot)) + mirrorRow(snapshot) +
         row("interval", tr("One frame every"),
             fillIn(tr("{1} s"), {std::to_string(snapshot.intervalSeconds)})) +
         "</dl>\n</body>\n</html>\n";
}

}  // namespace kadrel::statuspage
