// Lets BitmapData's "draw" reach the elements: installed at start-up with the image classes.
#pragma once

void InstallBitmapDataDraw();
