// The preview's physics step and scroll tiles of a sprite.

#include "elements/image.h"

bool CImage::HasPhysics() {
    if (!IsSprite() || !BooleanAt(kImageEnablePhysics))
        return false;
    return FindFeature(kTypeFeaturePhysics) != nullptr || GetTypeId() == kTypeImage;
}

bool CImage::HasTileX() {
    return IsSprite() && BooleanAt(kImageTileEnableX) && FindFeature(kTypeFeatureScrollTiles) != nullptr;
}

bool CImage::HasTileY() {
    return IsSprite() && BooleanAt(kImageTileEnableY) && FindFeature(kTypeFeatureScrollTiles) != nullptr;
}

bool CImage::HasScrollTiles() { return HasTileX() || HasTileY(); }
