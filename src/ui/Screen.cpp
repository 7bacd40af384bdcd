/*
 * Creates a screen's root part and keeps a plain pointer to it that stays valid when ownership
 * moves.
 */
#include "ui/Screen.h"

namespace kadrel {

// Declaration order matters: ownedRoot_ reads name_, and root_ reads ownedRoot_.
Screen::Screen(std::string name, ScreenData data, std::string title)
    : data_(std::move(data)),
      name_(std::move(name)),
      title_(std::move(title)),
      ownedRoot_(std::make_unique<Part>(name_)),
      root_(ownedRoot_.get()) {}

Screen::~Screen() = default;

}  // namespace kadrel
