#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

TEST (ProcessorLifecycle, Placeholder) { SUCCEED(); }
