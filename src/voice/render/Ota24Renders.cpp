// The OTA 24 render entries.

#include "voice/render/RenderPipeline.h"

KAVRO_OTA24_RENDER_ENTRIES (KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE)
