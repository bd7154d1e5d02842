// The render entries of a unison group's bus voices, one per filter model.

#include "voice/render/RenderPipeline.h"

KAVRO_GROUP_BUS_RENDER_ENTRIES (KAVRO_DEFINE_BUS_RENDER_ENTRY)
