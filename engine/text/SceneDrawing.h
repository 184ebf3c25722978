#pragma once

class TextLayout;

// Draws a text layout on the drawing device of the run: directly in the GDI mode, otherwise
// inside a scene of the Direct3D-mode device (nothing is drawn when the scene cannot begin, or
// without a device). Drawing advances the layout's character reveal. Script thread only.
void DrawInScene(TextLayout& layout);
