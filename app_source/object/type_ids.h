// Type ids of the classes that code of the object model and the layers above tests for by id. Each
// class registers its id with its own row; the code that tests for a class owned by a higher layer
// names the id here instead of including that layer.
#pragma once

#include <cstdint>

constexpr int32_t kTypeObject = 220;
constexpr int32_t kTypeArray = 221;
constexpr int32_t kTypeImage = 224;
constexpr int32_t kTypeBitmap = 226;
constexpr int32_t kTypeMovie = 241;
constexpr int32_t kTypeEventDispatcher = 250;
constexpr int32_t kTypePaint = 257;
constexpr int32_t kTypeBrush = 258;
constexpr int32_t kTypeSound = 280;
constexpr int32_t kTypeMenuElement = 304;
constexpr int32_t kTypeMouseElement = 313;
constexpr int32_t kTypeScriptObject = 322;
constexpr int32_t kTypeScriptElement = 323;
constexpr int32_t kTypeClassElement = 324;
constexpr int32_t kTypeHTMLElement = 332;
constexpr int32_t kTypeExplosionElement = 338;
constexpr int32_t kTypeEditBox = 344;
