#pragma once

// The registry moved to the navigation library; this name stays only for the approval sheet's
// code in domain/ until its includes follow.
#include "navigation/screen_registry.h"
