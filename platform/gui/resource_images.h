#pragma once
// Bitmaps, cursors and icons of the resource table (PNG files compiled in): strips with their
// mask colour made transparent, cursors with their hot spot, icons; the system cursors.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace kv::gui {

/// A bitmap of the tables, mask colour transparent; null pixmap (and a trace line) when missing.
QPixmap LoadBitmap(unsigned id);
/// Image index of a strip of images width pixels wide.
QPixmap StripImage(const QPixmap& strip, int index, int width);
/// A cursor of the tables; the arrow (and one trace line) when missing.
QCursor LoadCursor(unsigned id);
QIcon LoadIcon(unsigned id);

/// The system cursors the program uses, by the platform's numbers (32512 arrow, 32515 cross,
/// 32516 up arrow, 32644 size-we, 32645 size-ns, 32646 size-all, 32514 wait, 32513 I-beam).
QCursor SystemCursor(int id);

}  // namespace kv::gui
