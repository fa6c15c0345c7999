#pragma once

#include <QIcon>

// The pictures of the toolbar buttons and the program's icon, drawn in code on a
// 16 x 15 grid and painted afresh at whatever size and pixel ratio a screen asks for.
enum class EToolbarPicture {
    Diff,
    Merge,
    SaveAs,
    Setup,
    NextDiff,
    NextConflict,
    IncludeExclude,
    EditSelection,
    ColorByType,
    ShowExclusions,
    SaveEdits,
    DiscardEdits,
    Program,
};

QIcon MakeToolbarIcon(EToolbarPicture picture);

class QPainter;
// Paints the picture into the 16 x 15 grid of the painter's current coordinates.
void PaintToolbarPicture(QPainter& painter, EToolbarPicture picture);
