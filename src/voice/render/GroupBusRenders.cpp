// The render entries of a unison group's bus voices, one per filter model.

#include "voice/render/RenderForwarders.h"

KAVRO_GROUP_BUS_RENDER_ENTRIES (KAVRO_FORWARD_TO_GENERIC_BUS)
