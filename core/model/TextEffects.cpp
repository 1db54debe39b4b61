/*
 * Tells whether outline and shadow count, from flag and size together.
 */
#include "core/model/TextEffects.h"

bool tTextEffects::HasOutline() const
{
    return outlineOn && outlineWidth > 0;
}

bool tTextEffects::HasShadow() const
{
    return shadowOn && shadowDistance > 0;
}
