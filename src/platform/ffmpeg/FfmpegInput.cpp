#include "platform/ffmpeg/FfmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cmath>
#include <mutex>
#include <thread>

#include "format/Url.h"
#include "platform/ffmpeg/FilterGraph.h"

namespace kadrel {

namespace {

using Kind = CameraName::Kind;

// How long the reader rests when a non-blocking device has no picture ready.
constexpr auto kIdleWait = std::chrono::milliseconds(5);
// The step between pictures that carry no time, and of inputs that name no rate.
constexpr double kDefaultFrameMs = 1000.0 / 30;

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg calls this while it waits; 1 makes the waiting call give up with AVERROR_EXIT.
int interruptRequested(void* opaque) {
  return static_cast<const FfmpegInput::Interrupt*>(opaque)->due() ? 1 : 0;
}

void registerOnce() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // The refusals reach the user through our own messages, addresses masked; FFmpeg's log
    // would repeat them and could show a password.
    av_log_set_level(AV_LOG_QUIET);
    avdevice_register_all();
    avformat_network_init();
  });
}

// What FFmpeg is given to open: the format (null: found from the address) and the address.
struct Target {
  const AVInputFormat* format = nullptr;
  std::string url;
};

Target targetOf(const CameraName& name) {
  switch (name.kind) {
    case Kind::Device:
      return {av_find_input_format("video4linux2"), name.source};
    default:
      return {nullptr, name.source};
  }
}

// "the camera at /dev/video0", "the video file /x.mp4" … for messages.
std::string shownNameOf(const CameraName& name) {
  switch (name.kind) {
    case Kind::File:
      return "The video file " + name.file().string();
    case Kind::Filter:
      return "The filter camera " + name.source;
    default:
      return "The camera at " + maskCredentials(name.source);
  }
}

// Why an input could not be opened, after its shown name, from FFmpeg's code.
std::string openRefusal(int code) {
  const char* why = code == AVERROR(EBUSY)    ? " is in use by another program"
                    : code == AVERROR_EXIT    ? " did not answer in time"
                    : code == AVERROR(ENOENT) ? " does not exist"
                                              : " cannot be opened";
  return why + (" (" + errorText(code) + ")");
}

bool isHttp(const CameraName& name) {
  return name.kind == Kind::Network && name.source.starts_with("http");
}

std::string refusalOf(const std::string& shown) {
  return shown + " sent more than " +
         std::to_string(BoundedHttpReader::kLargestPictureBytes >> 20) +
         " MB without a whole picture; the picture is refused";
}

double framesMs(AVRational rate) {
  return rate.num > 0 && rate.den > 0 ? 1000.0 / av_q2d(rate) : kDefaultFrameMs;
}

// The caller frees the dictionary. Sources that match none of the cases get a null one, which
// FFmpeg takes as no options.
AVDictionary* optionsOf(const CameraName& name, FfmpegInput::Mode mode) {
  AVDictionary* options = nullptr;
  if (name.kind == Kind::Device) {
    const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    av_dict_set(&options, "video_size", size.c_str(), 0);
    // The rate is rounded to a whole number: 29.97 asks for "30".
    av_dict_set(&options, "framerate",
                std::to_string(static_cast<int>(std::lround(mode.framesPerSecond))).c_str(), 0);
  } else if (name.kind == Kind::File) {
    // A file names no other file or address to fetch (a playlist could).
    av_dict_set(&options, "protocol_whitelist", "file", 0);
  } else if (name.kind == Kind::Network && name.source.starts_with("rtsp")) {
    // Over TCP a camera behind a router answers too, and a lost link shows as a closed stream.
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
  }
  return options;
}

}  // namespace

void FfmpegInput::Interrupt::allow(std::chrono::nanoseconds time) {
  deadlineNs = (clock.now() + time).count();
}

bool FfmpegInput::Interrupt::due() const {
  return stopping.load() || abandoned.load() || clock.now().count() >= deadlineNs.load();
}

Result<std::unique_ptr<FfmpegInput>> FfmpegInput::open(const CameraName& name, Mode mode,
                                                       Interrupt& interrupt,
                                                       BoundedHttpReader::Tally& tally) {
  registerOnce();
  const std::string shown = shownNameOf(name);
  if (name.kind == Kind::Filter) {
    return openGraph(name.source.substr(std::string_view("lavfi:").size()), shown, interrupt);
  }
  const Target target = targetOf(name);
  if (name.kind == Kind::Device && !target.format) {
    return Result<std::unique_ptr<FfmpegInput>>::failure(
        "This build cannot read video devices (no video4linux2 input)");
  }
  const AVIOInterruptCB interruptCallback{interruptRequested, &interrupt};
  // What an HTTP camera sends goes through a reader that bounds it; FFmpeg's own demuxers would
  // take memory in proportion to what a hostile camera declares or sends.
  std::unique_ptr<BoundedHttpReader> reader;
  if (isHttp(name)) {
    if (const int code = BoundedHttpReader::open(target.url, interruptCallback, tally, reader);
        code < 0) {
      return Result<std::unique_ptr<FfmpegInput>>::failure(
          shown + openRefusal(interrupt.due() ? AVERROR_EXIT : code));
    }
  }
  AVFormatContext* opened = avformat_alloc_context();
  opened->flags |= AVFMT_FLAG_NONBLOCK;
  opened->interrupt_callback = interruptCallback;
  if (reader) {
    opened->pb = reader->context();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  AVDictionary* options = optionsOf(name, mode);
  // Read through the reader, the input is told by what it sends: an address's ending (".jpg")
  // would make FFmpeg take it for a file name to open anew.
  const std::string url = reader ? std::string() : target.url;
  const int code = avformat_open_input(&opened, url.c_str(), target.format, &options);
  av_dict_free(&options);
  if (code < 0) {
    if (reader && reader->refused()) {
      return Result<std::unique_ptr<FfmpegInput>>::failure(refusalOf(shown));
    }
    // An open cut short may end in another error (RTSP takes the reply it never got for a
    // broken one): the interrupt tells why it ended.
    const int reason = interrupt.due() ? AVERROR_EXIT : code;
    return Result<std::unique_ptr<FfmpegInput>>::failure(shown + openRefusal(reason));
  }
  const int stream = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    avformat_close_input(&opened);
    return Result<std::unique_ptr<FfmpegInput>>::failure(shown + " offers no picture");
  }
  const AVCodecParameters* parameters = opened->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  if (!codec || !decoder || avcodec_parameters_to_context(decoder, parameters) < 0 ||
      avcodec_open2(decoder, codec, nullptr) < 0) {
    avcodec_free_context(&decoder);
    avformat_close_input(&opened);
    return Result<std::unique_ptr<FfmpegInput>>::failure(
        shown + " sends pictures in a format this build lacks");
  }
  std::unique_ptr<FfmpegInput> input(
      new FfmpegInput(opened, std::move(reader), decoder, stream, shown, interrupt));
  const std::string_view formatName = opened->iformat->name;
  input->snapshot_ = name.kind == Kind::Network && formatName.ends_with("_pipe");
  input->frameMs_ = framesMs(opened->streams[stream]->avg_frame_rate);
  input->timeBase_ = av_q2d(opened->streams[stream]->time_base);
  return input;
}

Result<std::unique_ptr<FfmpegInput>> FfmpegInput::openGraph(const std::string& description,
                                                            const std::string& shown,
                                                            Interrupt& interrupt) {
  std::unique_ptr<FilterGraph> graph;
  if (const int code = FilterGraph::open(description, graph); code < 0) {
    return Result<std::unique_ptr<FfmpegInput>>::failure(
        shown + (code == AVERROR_STREAM_NOT_FOUND ? " offers no picture" : openRefusal(code)));
  }
  const double frameMs = framesMs(graph->frameRate());
  const double timeBase = av_q2d(graph->timeBase());
  std::unique_ptr<FfmpegInput> input(new FfmpegInput(std::move(graph), shown, interrupt));
  input->frameMs_ = frameMs;
  input->timeBase_ = timeBase;
  return input;
}

FfmpegInput::FfmpegInput(AVFormatContext* format, std::unique_ptr<BoundedHttpReader> reader,
                         AVCodecContext* decoder, int stream, std::string shownName,
                         Interrupt& interrupt)
    : reader_(std::move(reader)),
      format_(format),
      decoder_(decoder),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()),
      stream_(stream),
      shownName_(std::move(shownName)),
      interrupt_(interrupt) {}

FfmpegInput::FfmpegInput(std::unique_ptr<FilterGraph> graph, std::string shownName,
                         Interrupt& interrupt)
    : graph_(std::move(graph)),
      frame_(av_frame_alloc()),
      shownName_(std::move(shownName)),
      interrupt_(interrupt) {}

FfmpegInput::~FfmpegInput() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
}

Result<FfmpegInput::Picture> FfmpegInput::next() {
  return graph_ ? nextOfGraph() : nextDecoded();
}

Result<FfmpegInput::Picture> FfmpegInput::nextOfGraph() {
  if (interrupt_.due()) return Result<Picture>::failure(shownName_ + " stopped sending pictures");
  const int code = graph_->next(frame_);
  if (code == AVERROR_EOF) return Picture{};
  if (code < 0) {
    return Result<Picture>::failure(shownName_ + " broke off (" + errorText(code) + ")");
  }
  return picture(frame_->pts);
}

Result<FfmpegInput::Picture> FfmpegInput::nextDecoded() {
  for (;;) {
    const int received = avcodec_receive_frame(decoder_, frame_);
    if (received >= 0) return picture(frame_->best_effort_timestamp);
    if (received == AVERROR_EOF) return Picture{};
    if (draining_) return Picture{};
    if (interrupt_.due()) return Result<Picture>::failure(shownName_ + " stopped sending pictures");
    const int code = av_read_frame(format_, packet_);
    if (code == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(kIdleWait);
      continue;
    }
    if (code == AVERROR_EOF) {
      draining_ = true;
      avcodec_send_packet(decoder_, nullptr);
      continue;
    }
    if (code < 0) {
      if (refusedPicture()) return Result<Picture>::failure(refusalOf(shownName_));
      return Result<Picture>::failure(
          shownName_ + (code == AVERROR_EXIT ? " stopped sending pictures" : " broke off") + " (" +
          errorText(code) + ")");
    }
    // A damaged packet costs its picture only.
    if (packet_->stream_index == stream_) {
      if (reader_) reader_->pictureTaken();
      avcodec_send_packet(decoder_, packet_);
    }
    av_packet_unref(packet_);
  }
}

FfmpegInput::Picture FfmpegInput::picture(std::int64_t pts) {
  const double ptsMs =
      pts == AV_NOPTS_VALUE ? lastPtsMs_ + frameMs_ : static_cast<double>(pts) * timeBase_ * 1000;
  if (firstPtsMs_ < 0) firstPtsMs_ = ptsMs;
  lastPtsMs_ = ptsMs;
  std::shared_ptr<const AVFrame> frame(av_frame_clone(frame_), [](const AVFrame* owned) {
    AVFrame* freed = const_cast<AVFrame*>(owned);
    av_frame_free(&freed);
  });
  av_frame_unref(frame_);
  return Picture{std::move(frame), ptsMs - firstPtsMs_, frameMs_};
}

}  // namespace kadrel
