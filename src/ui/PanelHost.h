#pragma once

#include <memory>

#include "ui/Part.h"

namespace kadrel {

// The generic wrapper of a designed panel: made with the panel, it holds it as its one child
// and hands it out through getSource(). Wrappers with behaviour of their own derive from it.
class PanelHost : public Part {
 public:
  PanelHost(std::string name, std::unique_ptr<Part> panel);
  Part& getSource() { return *source_; }

 private:
  Part* source_;
};

}  // namespace kadrel
