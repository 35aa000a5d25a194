#pragma once

#include "widgets/overlay_panel.h"

#include <QString>

class QPushButton;
class QVBoxLayout;

// The sheet that rises from the foot of the window with the ways to share or
// attach something in the chat. Choosing an entry closes the sheet with the
// entry's key as its result ("orderPack", "rewardPack", "quest", "camera",
// "gallery").
class ChatAttachSheet : public OverlayPanel {
    Q_OBJECT
public:
    explicit ChatAttachSheet(bool cameraAvailable, QWidget* parent = nullptr);

    QRect placement(const QRect& windowRect) const override;
    QPushButton* entry(const QString& key) const;

    static constexpr int maximumWidth = 560;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* _addEntry(const QString& key, const QString& icon, const QString& title, const QString& detail);
    QVBoxLayout* _layout = nullptr;
};
