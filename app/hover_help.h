// Hover help: the short description of the toolbar button or legend item under the cursor,
// read from the toolbar list, shown in the caption or in a small tip window (CTipDlg).
#pragma once

#include <QWidget>
#include <cstddef>
#include <string>

// The hover text for the commands of the left, right and middle button: the left command's
// description, and when the three differ the button words of text 1105 with each
// description ("Left=...; Right=...; Middle=..."). Read from "text\<letter>toolbar.dat",
// else "text\toolbar.dat". Empty when the left command is 0 or has no line.
std::string hover_text(int left, int right, int middle);

// The tip window: the text two text heights above (x, y) in screen pixels, kept inside the
// screen.
class CTipDlg : public QWidget {
  public:
    CTipDlg(QWidget* parent_view, int x, int y, const char* text);
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};
