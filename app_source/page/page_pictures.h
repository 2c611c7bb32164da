// The small built-in pictures of page text: the picture entities and the list bullets.
#pragma once

#include <cstdint>

class CUnit;

// Adds the pictures 107 and 146 to 149 to the program's resources.
void RegisterPagePictures();
// The picture of a built-in resource id, loaded once and kept for the whole run; null when missing.
CUnit* PagePicture(int32_t resourceId);
// The picture of picture entity index 0 to 4 ("euro", "bullet", "bluebullet", "redbullet", "bigdrop").
CUnit* PictureEntityImage(int32_t index);
