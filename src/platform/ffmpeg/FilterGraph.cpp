#include "platform/ffmpeg/FilterGraph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/error.h>
}

namespace kadrel {

namespace {

// Owns a graph while it is being put together.
struct GraphParts {
  AVFilterGraph* graph = avfilter_graph_alloc();
  AVFilterInOut* inputs = nullptr;
  AVFilterInOut* outputs = nullptr;

  ~GraphParts() {
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    avfilter_graph_free(&graph);
  }
};

const AVFilterInOut* firstVideoOutput(const AVFilterInOut* outputs) {
  for (const AVFilterInOut* output = outputs; output; output = output->next) {
    if (avfilter_pad_get_type(output->filter_ctx->output_pads, output->pad_idx) ==
        AVMEDIA_TYPE_VIDEO) {
      return output;
    }
  }
  return nullptr;
}

}  // namespace

int FilterGraph::open(const std::string& description, std::unique_ptr<FilterGraph>& opened) {
  GraphParts parts;
  if (!parts.graph) return AVERROR(ENOMEM);
  if (const int code =
          avfilter_graph_parse2(parts.graph, description.c_str(), &parts.inputs, &parts.outputs);
      code < 0) {
    return code;
  }
  const AVFilterInOut* output = firstVideoOutput(parts.outputs);
  if (!output) return AVERROR_STREAM_NOT_FOUND;
  AVFilterContext* sink = nullptr;
  if (const int code = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"),
                                                    "out", nullptr, nullptr, parts.graph);
      code < 0) {
    return code;
  }
  if (const int code = avfilter_link(output->filter_ctx, output->pad_idx, sink, 0); code < 0) {
    return code;
  }
  // A graph that waits for pictures from elsewhere keeps an open input: configuring refuses it.
  if (const int code = avfilter_graph_config(parts.graph, nullptr); code < 0) return code;
  opened.reset(new FilterGraph(parts.graph, sink));
  parts.graph = nullptr;
  return 0;
}

FilterGraph::~FilterGraph() {
  avfilter_graph_free(&graph_);
}

int FilterGraph::next(AVFrame* frame) {
  return av_buffersink_get_frame(sink_, frame);
}

AVRational FilterGraph::timeBase() const {
  return av_buffersink_get_time_base(sink_);
}

AVRational FilterGraph::frameRate() const {
  return av_buffersink_get_frame_rate(sink_);
}

}  // namespace kadrel
