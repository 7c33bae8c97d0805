#pragma once

#include <QFont>
#include <QString>

// The layouts name a narrow humanist face at pixel sizes drawn for it. Where that face is not
// installed, its stand-in (the condensed face the set-up installs) is wider at the same size; the
// stand-in is then used at three quarters of the size, so that the designed texts fit the
// designed widths. A face that is installed is used as named.
namespace FittedFont {
// The face of that family at the size to use for a designed pixel size (0: the default size).
QFont Get(const QString &family, int pixelSize);
// The stand-in of the narrow faces, and the size it is used at for a designed pixel size.
inline constexpr const char *kStandIn = "DejaVu Sans Condensed";
int StandInPixels(int designedPixels);
// Whether the family is installed: one of the font system's families. The windows ask about the
// same few faces over and over, so the answers are kept for the run: the application adds no fonts
// while it runs.
bool Installed(const QString &family);
// Tells the font system to draw the narrow faces in the stand-in where they are missing.
void InstallStandIns();
// The family that a font naming this one is drawn in: the stand-in where the font system was told
// to draw it there (InstallStandIns), otherwise the family itself. A font that names the stand-in
// draws the same letters and shares the font engine of the other texts in that face and size.
QString DrawnFamily(const QString &family);
} // namespace FittedFont
