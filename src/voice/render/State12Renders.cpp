// The State 12 render entries.

#include "voice/render/RenderPipeline.h"

KAVRO_STATE12_RENDER_ENTRIES (KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE)
