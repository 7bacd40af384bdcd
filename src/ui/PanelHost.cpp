/*
 * Adopts a panel as its child and copies the panel's size once, at construction.
 */
#include "ui/PanelHost.h"

namespace kadrel {

PanelHost::PanelHost(std::string name, std::unique_ptr<Part> panel)
    : Part(std::move(name)), source_(&add(std::move(panel))) {
  width = source_->width;
  height = source_->height;
}

}  // namespace kadrel
