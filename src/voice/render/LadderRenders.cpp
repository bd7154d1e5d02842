// The ladder-filter render entries (Ladder 24 and Ladder 12), and the
// square-pair entry that reads the model itself.

#include "voice/render/RenderPipeline.h"

KAVRO_LADDER_RENDER_ENTRIES (KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE)
KAVRO_ANY_MODEL_RENDER_ENTRIES (KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE)
