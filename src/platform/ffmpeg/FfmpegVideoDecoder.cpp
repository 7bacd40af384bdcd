#include "platform/ffmpeg/FfmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>

#include "platform/Translation.h"

namespace kadrel {

namespace {

// FLV layout: a 9-byte header whose last field is the offset of the body, then per tag the
// size of the tag before it (4 bytes), an 11-byte tag header and the tag's data.
constexpr char kSignature[] = {'F', 'L', 'V'};
constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kTagHeaderSize = 11;
constexpr std::size_t kPreviousTagSize = 4;
constexpr std::uint8_t kVideoTag = 9;
constexpr std::uint8_t kTagTypeMask = 0x1F;
constexpr std::uint8_t kCodecMask = 0x0F;
constexpr std::uint8_t kScreenVideo = 3;

std::uint32_t bigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

FfmpegVideoDecoder::FfmpegVideoDecoder() = default;

FfmpegVideoDecoder::~FfmpegVideoDecoder() {
  sws_freeContext(converter_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

Status FfmpegVideoDecoder::fail(const std::string& problem) const {
  return Status::failure(
      fillIn(tr("The video {1} cannot be played: {2}"), {path_.string(), problem}));
}

Status FfmpegVideoDecoder::open(const std::filesystem::path& path) {
  path_ = path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return Status::failure(fillIn(tr("There is no video at {1}"), {path.string()}));
  }
  if (Status indexed = indexTags(); !indexed) return indexed;
  return openDemuxer();
}

Status FfmpegVideoDecoder::indexTags() {
  std::ifstream in(path_, std::ios::binary);
  std::error_code error;
  const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path_, error));
  unsigned char header[kHeaderSize] = {};
  if (error || !in.read(reinterpret_cast<char*>(header), kHeaderSize) ||
      !std::equal(std::begin(kSignature), std::end(kSignature), header)) {
    return fail(tr("it is not an FLV file"));
  }
  bool otherVideo = false;
  std::int64_t position = bigEndian(header + 5, 4) + kPreviousTagSize;
  for (;;) {
    unsigned char tag[kTagHeaderSize + 1] = {};
    in.seekg(position);
    if (!in.read(reinterpret_cast<char*>(tag), sizeof tag)) break;
    const std::int64_t end = position + kTagHeaderSize + bigEndian(tag + 1, 3);
    // A tag cut off by the end of the file is not played; the ones before it are.
    if (end > fileSize) break;
    if ((tag[0] & kTagTypeMask) == kVideoTag) {
      if ((tag[kTagHeaderSize] & kCodecMask) == kScreenVideo) {
        tags_.push_back({bigEndian(tag + 4, 3) | std::uint32_t{tag[7]} << 24, position});
      } else {
        otherVideo = true;
      }
    }
    position = end + kPreviousTagSize;
  }
  if (otherVideo) return fail(tr("its video is not Screen Video"));
  if (tags_.empty()) return fail(tr("it holds no video frames"));
  const double first = tags_.front().timestampMs;
  for (const Tag& tag : tags_) times_.push_back((tag.timestampMs - first) / 1000.0);
  // Frames last the average of the intervals between them; a single frame lasts nothing.
  const double last = times_.back();
  duration_ = times_.size() > 1 ? last + last / static_cast<double>(times_.size() - 1) : 0;
  return {};
}

Status FfmpegVideoDecoder::openDemuxer() {
  if (int code = avformat_open_input(&format_, path_.c_str(), av_find_input_format("flv"), nullptr);
      code < 0) {
    return fail(errorText(code));
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLASHSV);
  if (!codec) return fail(tr("this FFmpeg has no Screen Video decoder"));
  codec_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) return fail(tr("out of memory"));
  if (int code = avcodec_open2(codec_, codec, nullptr); code < 0) return fail(errorText(code));
  return seek(0);
}

Result<std::optional<VideoFrame>> FfmpegVideoDecoder::next() {
  if (next_ >= tags_.size()) return std::optional<VideoFrame>();
  const std::string frame = std::to_string(next_ + 1);
  const std::string frames = std::to_string(tags_.size());
  for (;;) {
    av_packet_unref(packet_);
    if (int code = av_read_frame(format_, packet_); code < 0) {
      return fail(
          fillIn(tr("frame {1} of {2} cannot be read: {3}"), {frame, frames, errorText(code)}));
    }
    const AVStream* stream = format_->streams[packet_->stream_index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // A seek may land before the tag asked for; the packets before it are passed over.
    if (packet_->pos >= 0 && packet_->pos < tags_[next_].position) continue;
    break;
  }
  Result<BitmapPtr> bitmap = decode(*packet_);
  if (!bitmap) {
    return fail(
        fillIn(tr("frame {1} of {2} does not decode: {3}"), {frame, frames, bitmap.error()}));
  }
  return std::optional<VideoFrame>(VideoFrame{std::move(*bitmap), times_[next_++]});
}

Result<BitmapPtr> FfmpegVideoDecoder::decode(AVPacket& packet) {
  if (int code = avcodec_send_packet(codec_, &packet); code < 0) {
    return Result<BitmapPtr>::failure(errorText(code));
  }
  if (int code = avcodec_receive_frame(codec_, frame_); code < 0) {
    return Result<BitmapPtr>::failure(errorText(code));
  }
  if (frame_->format != AV_PIX_FMT_BGR24) {
    return Result<BitmapPtr>::failure(tr("unexpected pixel format"));
  }
  const int width = frame_->width, height = frame_->height;
  // Same size both sides: libswscale takes its unscaled vector path, BGR to opaque 0xAARRGGBB.
  converter_ = sws_getCachedContext(converter_, width, height, AV_PIX_FMT_BGR24, width, height,
                                    AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
  if (!converter_) return Result<BitmapPtr>::failure(tr("the picture cannot be converted"));
  std::shared_ptr<Bitmap> bitmap = unusedBitmap(width, height);
  std::uint8_t* target[4] = {reinterpret_cast<std::uint8_t*>(bitmap->pixels().data()), nullptr,
                             nullptr, nullptr};
  const int targetStrides[4] = {width * 4, 0, 0, 0};
  sws_scale(converter_, frame_->data, frame_->linesize, 0, height, target, targetStrides);
  av_frame_unref(frame_);
  return BitmapPtr(std::move(bitmap));
}

std::shared_ptr<Bitmap> FfmpegVideoDecoder::unusedBitmap(int width, int height) {
  for (std::shared_ptr<Bitmap>& kept : bitmaps_) {
    // Only this decoder hands the bitmap out again, so once nobody else holds it nobody can
    // take it up meanwhile; the fence orders their last reads before the writes to come.
    if (kept.use_count() == 1 && kept->width() == width && kept->height() == height) {
      std::atomic_thread_fence(std::memory_order_acquire);
      return kept;
    }
  }
  auto fresh = std::make_shared<Bitmap>(width, height, true);
  if (bitmaps_.size() < kKeptBitmaps) {
    bitmaps_.push_back(fresh);
  } else {
    bitmaps_[nextReplaced_] = fresh;
    nextReplaced_ = (nextReplaced_ + 1) % kKeptBitmaps;
  }
  return fresh;
}

Status FfmpegVideoDecoder::seek(double seconds) {
  const auto after = std::upper_bound(times_.begin(), times_.end(), seconds);
  next_ = after == times_.begin() ? 0 : static_cast<std::size_t>(after - times_.begin() - 1);
  if (int code = av_seek_frame(format_, -1, tags_[next_].position, AVSEEK_FLAG_BYTE); code < 0) {
    return fail(
        fillIn(tr("the seek to {1} s failed: {2}"), {std::to_string(seconds), errorText(code)}));
  }
  avcodec_flush_buffers(codec_);
  return {};
}

}  // namespace kadrel
