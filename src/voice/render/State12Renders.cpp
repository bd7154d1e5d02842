// The State 12 render entries.

#include "voice/render/RenderForwarders.h"

KAVRO_STATE12_RENDER_ENTRIES (KAVRO_FORWARD_TO_GENERIC)
