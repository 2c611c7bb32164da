// The property change effects: EffectChange (617) animates one property of each element of its event
// from the value it has when the effect reaches it to a target; EffectSet (616) jumps there at once,
// EffectRandom (618) scales the progress by a random factor per element and EffectWave (650) replaces
// it by a periodic wave. They also write SVG animation elements.
#pragma once

#include <cstdint>

class CEffect;
class CObject;

// Declares the properties of a change effect of that type id.
void DeclareChangeProperties(CObject* effect, int32_t typeId);
// A new change effect of the kind (EffectChange, EffectSet, EffectRandom or EffectWave).
CEffect* NewChangeEffect(uint32_t flags, int32_t kind);
// The wave value of a shape ("sine", "cosine", "triangle", "ramp up", "ramp down", "square") at
// progress t with n cycles, one way (0..1) or both ways (-1..1); 0 for another shape.
double WaveValue(const char* shape, bool both, double n, double t);
