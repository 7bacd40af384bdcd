/*
 * Turns a sequence of bitmaps into an H.264 video in an MP4 file. Calls go open(), then add() for
 * each picture, then finish(), which completes the file. A picture passes through codedPixels(),
 * which fits it to the coded size, then libswscale, the encoder and the muxer. FFmpeg's contexts
 * are members shared by these steps and released by the destructor. Failures come back as a Status
 * whose text fail() builds.
 */
#include "platform/ffmpeg/FfmpegH264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/Translation.h"

namespace kadrel {

namespace {

// libx264's presets. A name outside them is refused here: the encoder would print its own
// complaint on the terminal before ours.
constexpr std::string_view kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                         "fast",      "medium",    "slow",     "slower",
                                         "veryslow",  "placebo"};

std::string presetList() {
  std::string list;
  for (std::string_view preset : kPresets) list += (list.empty() ? "" : ", ") + std::string(preset);
  return list;
}
// Opaque black as 0xAARRGGBB, the fill for parts of the coded picture that the source does not
// cover.
constexpr std::uint32_t kBlack = 0xFF000000;
// Frame rates are held as fractions with denominators up to this (29.97 is 30000/1001).
constexpr int kRateDenominator = 1001000;

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer closes its file without flushing it; the video must survive a power cut before it
// takes its name.
bool flushToStorage(const std::filesystem::path& file) {
  // fsync works on the file rather than on one descriptor, so a fresh read-only one is enough to
  // push out what the muxer wrote.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

}  // namespace

FfmpegH264Encoder::FfmpegH264Encoder() = default;

// Works after an open() that stopped halfway, since the FFmpeg free functions accept null. The
// file is closed before format_ is freed because pb lives inside it; stream_ belongs to format_
// and goes with it. Without finish() no trailer is written.
FfmpegH264Encoder::~FfmpegH264Encoder() {
  sws_freeContext(converter_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  if (format_) avio_closep(&format_->pb);
  avformat_free_context(format_);
}

Status FfmpegH264Encoder::fail(const std::string& problem) const {
  return Status::failure(fillIn(tr("The MP4 video cannot be written: {1}"), {problem}));
}

Status FfmpegH264Encoder::open(const std::filesystem::path& file, int width, int height,
                               double frameRate, const H264Settings& settings) {
  // Refusals reach the user through our own messages; FFmpeg's log would repeat them.
  av_log_set_level(AV_LOG_QUIET);
  file_ = file;
  width_ = codedSide(width);
  height_ = codedSide(height);
  // Written as !(frameRate > 0) so that NaN is refused too.
  if (width <= 0 || height <= 0 || !(frameRate > 0))
    return fail(tr("no picture size or frame rate"));
  if (avformat_alloc_output_context2(&format_, nullptr, "mp4", file.c_str()) < 0 || !format_) {
    return fail(tr("this FFmpeg has no MP4 muxer"));
  }
  if (Status opened = openCodec(frameRate, settings); !opened) return opened;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return fail(tr("out of memory"));
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width_;
  frame_->height = height_;
  if (av_frame_get_buffer(frame_, 0) < 0) return fail(tr("out of memory"));
  converter_ = sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!converter_) return fail(tr("libswscale cannot convert the pictures"));
  // With these ranges black comes out as luma 16 and white as 235. Matrix and range must agree
  // with the colour tags set in openCodec(). The last two arguments are 16.16 fixed point, so 1 <<
  // 16 leaves contrast and saturation unchanged.
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // Full-range RGB in, studio-range YUV out, as players expect.
  sws_setColorspaceDetails(converter_, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  // The file is opened last, so settings the encoder refuses leave a file already at that path
  // untouched.
  return openFile();
}

Status FfmpegH264Encoder::openCodec(double frameRate, const H264Settings& settings) {
  if (std::find(std::begin(kPresets), std::end(kPresets), settings.preset) == std::end(kPresets)) {
    return fail(fillIn(tr("the H.264 encoder has no preset '{1}'; its presets are {2}."),
                       {settings.preset, presetList()}));
  }
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) return fail(tr("this FFmpeg has no libx264 encoder"));
  codec_ = avcodec_alloc_context3(h264);
  if (!codec_) return fail(tr("out of memory"));
  // One tick of the time base is one picture: 25 pictures a second give the rate 25/1 and the time
  // base 1/25, so add() can use a plain counter as the timestamp.
  const AVRational rate = av_d2q(frameRate, kRateDenominator);
  codec_->width = width_;
  codec_->height = height_;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->framerate = rate;
  codec_->time_base = av_inv_q(rate);
  codec_->color_range = AVCOL_RANGE_MPEG;
  codec_->colorspace = AVCOL_SPC_SMPTE170M;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  codec_->thread_count = settings.threads;
  // MP4 keeps the H.264 parameter sets in its header rather than in the stream. This flag, like
  // the options below, must be set before avcodec_open2().
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(codec_->priv_data, "preset", settings.preset.c_str(), 0);
  av_opt_set_double(codec_->priv_data, "crf", settings.crf, 0);
  if (const int code = avcodec_open2(codec_, h264, nullptr); code < 0) {
    return fail(fillIn(tr("the H.264 encoder does not start with preset '{1}' and CRF {2}: {3}"),
                       {settings.preset, std::to_string(settings.crf), errorText(code)}));
  }
  stream_ = avformat_new_stream(format_, nullptr);
  // Copied after the encoder has opened, because only then does the context hold the parameter
  // sets the muxer needs.
  if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) {
    return fail(tr("out of memory"));
  }
  // Only a proposal: avformat_write_header() may pick another time base, which is why encode()
  // rescales each packet.
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = rate;
  return {};
}

Status FfmpegH264Encoder::openFile() {
  if (const int code = avio_open(&format_->pb, file_.c_str(), AVIO_FLAG_WRITE); code < 0) {
    return fail(errorText(code));
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int code = avformat_write_header(format_, &options);
  // The header call leaves the options it did not use in the dictionary, so it is freed on success
  // and failure alike.
  av_dict_free(&options);
  if (code < 0) return fail(errorText(code));
  return {};
}

const std::uint32_t* FfmpegH264Encoder::codedPixels(const Bitmap& frame) {
  if (frame.width() == width_ && frame.height() == height_) return frame.pixels().data();
  // A smaller picture sits at the top left with black to the right and below, a larger one is
  // cropped there. At a coded size of 640x480, a 639x479 picture fills 479 rows of 639 pixels and
  // leaves the last column and row black.
  canvas_.assign(static_cast<std::size_t>(width_) * height_, kBlack);
  const int rows = std::min(frame.height(), height_);
  const int columns = std::min(frame.width(), width_);
  for (int y = 0; y < rows; ++y) {
    std::memcpy(canvas_.data() + static_cast<std::size_t>(y) * width_, frame.row(y),
                sizeof(std::uint32_t) * columns);
  }
  return canvas_.data();
}

Status FfmpegH264Encoder::add(const Bitmap& frame) {
  if (!codec_ || !converter_) return fail(tr("the encoder is not open"));
  // The encoder may still hold a reference to the previous picture's buffer; this gives frame_ a
  // new one in that case, so the conversion does not overwrite a picture waiting to be encoded.
  if (av_frame_make_writable(frame_) < 0) return fail(tr("out of memory"));
  const auto* source = reinterpret_cast<const std::uint8_t*>(codedPixels(frame));
  const std::uint8_t* planes[] = {source};
  const int strides[] = {static_cast<int>(sizeof(std::uint32_t)) * width_};
  sws_scale(converter_, planes, strides, 0, height_, frame_->data, frame_->linesize);
  frame_->pts = next_++;
  return encode(frame_);
}

Status FfmpegH264Encoder::encode(const AVFrame* frame) {
  if (const int code = avcodec_send_frame(codec_, frame); code < 0) return fail(errorText(code));
  for (;;) {
    const int code = avcodec_receive_packet(codec_, packet_);
    // EAGAIN means the encoder wants more pictures first, which is normal as it looks ahead; EOF
    // ends the final drain. Emptying it here each time leaves room for the next send.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
    if (code < 0) return fail(errorText(code));
    // From encoder ticks to stream ticks: picture 3 at 1/25 becomes 1536 if the stream counts in
    // 1/12800.
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank for the next round, so no unref is
    // needed.
    const int written = av_interleaved_write_frame(format_, packet_);
    if (written < 0) return fail(errorText(written));
  }
}

Status FfmpegH264Encoder::finish() {
  if (!codec_) return fail(tr("the encoder is not open"));
  // Pictures held back by the encoder come out now and must be written before the trailer, which
  // completes the index.
  if (Status flushed = encode(nullptr); !flushed) return flushed;
  if (const int code = av_write_trailer(format_); code < 0) return fail(errorText(code));
  // Closing writes out what is still buffered, so it can fail and must precede the flush. It also
  // nulls pb, which keeps the destructor from closing it again.
  if (const int code = avio_closep(&format_->pb); code < 0) return fail(errorText(code));
  if (!flushToStorage(file_)) return fail(std::strerror(errno));
  return {};
}

}  // namespace kadrel
