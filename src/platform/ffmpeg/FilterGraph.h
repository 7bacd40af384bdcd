#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace kadrel {

// A filter graph that makes pictures of its own (a test pattern, a colour), read straight from
// its video output. Its pictures stay in the graph's frame pools: FFmpeg's lavfi input would copy
// each into a new packet, a buffer large enough to be mapped on its own
// (keepLargeBuffersOutOfThreadHeaps), whose page faults cost more than the copy. Made, read and
// closed on one thread.
class FilterGraph {
 public:
  // Parses and configures description into opened; gives 0 or FFmpeg's error code,
  // AVERROR_STREAM_NOT_FOUND when the graph has no video output.
  [[nodiscard]] static int open(const std::string& description,
                                std::unique_ptr<FilterGraph>& opened);
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // Reads the next picture into frame: 0, AVERROR_EOF at the graph's end, or an error code.
  [[nodiscard]] int next(AVFrame* frame);
  // Of the pictures' timestamps.
  AVRational timeBase() const;
  // 0/1 when the graph names no rate.
  AVRational frameRate() const;

 private:
  FilterGraph(AVFilterGraph* graph, AVFilterContext* sink) : graph_(graph), sink_(sink) {}

  AVFilterGraph* graph_;
  AVFilterContext* sink_;
};

}  // namespace kadrel
