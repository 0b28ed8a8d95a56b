#pragma once

// The panel's texts: a single line that may shrink its font to fit before it elides, and a
// block that wraps onto as many lines as it may have.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace omrivi::ui {

struct TextStyle {
    QFont font;
    QColor color;
};

class TextLine : public QWidget {
    Q_OBJECT
  public:
    // `minimumScale`: how far the font may shrink (0.85: to 85 % of its size) when the line
    // is narrower than the text; below that the text is elided.
    TextLine(const QString& text, TextStyle style, double minimumScale = 1,
             QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The distance from the top to the baseline.
    int ascent() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    TextStyle style_;
    double minimumScale_;
};

class TextBlock : public QWidget {
    Q_OBJECT
  public:
    // `maxLines` 0: as many as the text needs; otherwise the last one is elided.
    TextBlock(const QString& text, TextStyle style, int maxLines = 0, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Line {
        QString text;
        double y;
    };
    std::vector<Line> lines(int width) const;

    QString text_;
    TextStyle style_;
    int maxLines_;
};

}  // namespace omrivi::ui
