/*
 * Creates the program's GDI fonts. createTextFont hands face, height and weight to CreateFontA;
 * createLinkFont builds the same settings through a LOGFONTA, with bold and underline added.
 */
#include "ui/fonts.h"

#include <cstring>

HFONT createTextFont(const char* face, int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH, face);
}

HFONT createLinkFont(int height) {
    LOGFONTA link{};
    link.lfHeight = height;
    link.lfWeight = FW_BOLD;
    link.lfUnderline = TRUE;
    link.lfCharSet = DEFAULT_CHARSET;
    link.lfOutPrecision = OUT_OUTLINE_PRECIS;
    link.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    link.lfQuality = CLEARTYPE_QUALITY;
    link.lfPitchAndFamily = VARIABLE_PITCH;
    // Copying at most LF_FACESIZE-1 characters leaves the zeroed last byte of the
    // value-initialised struct as the terminator.
    std::strncpy(link.lfFaceName, "Arial", LF_FACESIZE - 1);
    return CreateFontIndirectA(&link);
}
