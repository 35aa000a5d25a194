#pragma once

#include <QPushButton>
#include <QString>

// A push button whose text is cut with an ellipsis in the middle when the
// button is narrower than the text, rather than holding a narrow window
// wider than its edge (a file name, a step's number and reward). Wide
// enough, it shows the whole text. setFullText() takes the text as shown:
// an "&" is a character, not a mnemonic marker.
class ElidingButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElidingButton(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return _fullText; }
    // Where the text is cut; in the middle unless set.
    void setElideMode(Qt::TextElideMode mode);
    // Broken onto further lines between its words rather than cut, the
    // button growing taller (a word wider than the button is still cut).
    void setWrapsText(bool wraps);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _wraps; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _elide();
    // The room for the text in a button `width` wide (less its icon and padding).
    int _room(int width) const;
    // The whole text as shown in `room`: on one line, broken between words, or cut.
    QString _fitted(int room) const;

    QString _fullText;
    QString _shown;
    Qt::TextElideMode _mode = Qt::ElideMiddle;
    bool _wraps = false;
};
