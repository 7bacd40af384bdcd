#include "platform/ffmpeg/V4l2Camera.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>

namespace kadrel {

namespace {

// How long the reader rests when a non-blocking device has no picture ready.
constexpr auto kIdleWait = std::chrono::milliseconds(5);

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int interruptRequested(void* opaque) {
  return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct DecoderCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The decoded picture as an opaque bitmap at its own size.
std::shared_ptr<Bitmap> toBitmap(const AVFrame& frame, SwsContext*& converter) {
  converter = sws_getCachedContext(
      converter, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!converter) return nullptr;
  auto bitmap = std::make_shared<Bitmap>(frame.width, frame.height, true);
  std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(bitmap->pixels().data()), nullptr,
                             nullptr, nullptr};
  int strides[4] = {frame.width * 4, 0, 0, 0};
  sws_scale(converter, frame.data, frame.linesize, 0, frame.height, planes, strides);
  for (auto& pixel : bitmap->pixels()) pixel |= 0xFF000000u;
  return bitmap;
}

}  // namespace

V4l2Camera::V4l2Camera(EventLoop& loop, std::filesystem::path device)
    : loop_(loop), device_(std::move(device)) {}

V4l2Camera::~V4l2Camera() {
  *alive_ = false;
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
  for (auto& [size, scaler] : scalers_) sws_freeContext(scaler);
}

bool V4l2Camera::isSupported() const {
  std::error_code error;
  return std::filesystem::exists(device_, error);
}

Status V4l2Camera::open(int width, int height, double framesPerSecond) {
  if (reader_.joinable()) return refusal_;
  reader_ = std::thread(
      [this, request = Request{width, height, framesPerSecond},
       opening = BackgroundWork(loop_)]() mutable { read(request, std::move(opening)); });
  return {};
}

void V4l2Camera::settle(BackgroundWork opening, std::string refusal) {
  if (refusal.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  opening.finish([this, alive, refusal = std::move(refusal)] {
    if (alive.expired() || !*alive.lock()) return;
    refusal_ = Status::failure(refusal);
    if (onFailure) onFailure(refusal);
  });
}

void V4l2Camera::read(Request request, BackgroundWork opening) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // The refusals reach the user through our own messages; FFmpeg's log would only repeat them.
    av_log_set_level(AV_LOG_FATAL);
    avdevice_register_all();
  });
  const AVInputFormat* input = av_find_input_format("video4linux2");
  if (!input) {
    settle(std::move(opening), "This build cannot read video devices (no video4linux2 input)");
    return;
  }
  AVFormatContext* opened = avformat_alloc_context();
  opened->flags |= AVFMT_FLAG_NONBLOCK;
  opened->interrupt_callback = {interruptRequested, &stopping_};
  AVDictionary* options = nullptr;
  const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
  av_dict_set(&options, "video_size", size.c_str(), 0);
  av_dict_set(&options, "framerate",
              std::to_string(static_cast<int>(std::lround(request.framesPerSecond))).c_str(), 0);
  const int code = avformat_open_input(&opened, device_.c_str(), input, &options);
  av_dict_free(&options);
  if (code < 0) {
    settle(std::move(opening),
           "The camera at " + device_.string() +
               (code == AVERROR(EBUSY) ? " is in use by another program" : " cannot be opened") +
               " (" + errorText(code) + ")");
    return;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (format->nb_streams < 1) {
    settle(std::move(opening), "The camera at " + device_.string() + " offers no picture");
    return;
  }
  const AVCodecParameters* parameters = format->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  std::unique_ptr<AVCodecContext, DecoderCloser> decoder(avcodec_alloc_context3(codec));
  if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    settle(std::move(opening),
           "The camera at " + device_.string() + " sends pictures in a format this build lacks");
    return;
  }
  settle(std::move(opening));
  readPictures(format.get(), decoder.get());
}

void V4l2Camera::readPictures(AVFormatContext* format, AVCodecContext* decoder) {
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  SwsContext* converter = nullptr;
  while (!stopping_) {
    const int code = av_read_frame(format, packet.get());
    if (code == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(kIdleWait);
      continue;
    }
    if (code < 0) break;
    if (avcodec_send_packet(decoder, packet.get()) >= 0) {
      while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
        if (auto picture = toBitmap(*frame, converter)) deliver(std::move(picture));
      }
    }
    av_packet_unref(packet.get());
  }
  sws_freeContext(converter);
}

void V4l2Camera::deliver(std::shared_ptr<Bitmap> picture) {
  std::weak_ptr<bool> alive = alive_;
  loop_.post([this, alive, picture = std::move(picture)] {
    if (!alive.expired() && *alive.lock()) latest_ = picture;
  });
}

SwsContext* V4l2Camera::scalerTo(int width, int height) {
  SwsContext*& scaler = scalers_[{width, height}];
  scaler =
      sws_getCachedContext(scaler, latest_->width(), latest_->height(), AV_PIX_FMT_RGB32, width,
                           height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
  return scaler;
}

std::optional<Bitmap> V4l2Camera::grab(int width, int height) {
  if (!latest_ || width <= 0 || height <= 0) return std::nullopt;
  if (width == latest_->width() && height == latest_->height()) return *latest_;
  SwsContext* scaler = scalerTo(width, height);
  if (!scaler) return std::nullopt;
  Bitmap out(width, height, true);
  const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(latest_->pixels().data()),
                                   nullptr, nullptr, nullptr};
  const int sourceStrides[4] = {latest_->width() * 4, 0, 0, 0};
  std::uint8_t* target[4] = {reinterpret_cast<std::uint8_t*>(out.pixels().data()), nullptr, nullptr,
                             nullptr};
  const int targetStrides[4] = {width * 4, 0, 0, 0};
  sws_scale(scaler, source, sourceStrides, 0, latest_->height(), target, targetStrides);
  return out;
}

}  // namespace kadrel
