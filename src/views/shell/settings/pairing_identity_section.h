#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class ElidedLabel;
class IconLabel;
class OverlayDialog;
class QLabel;
class QPushButton;
class QToolButton;
class SyncService;

// This device's own pairing identity, as the link holds it: the nickname,
// the pairing code and the passphrase (masked until revealed), copy actions,
// and the dialogs that change them. Updated in place whenever the link
// announces a change. Copies that hold the passphrase are marked secret and
// leave the clipboard after a while.
// objectNames: "identityNickname", "identityCode", "identityPassphrase",
// "editNicknameButton", "copyCodeButton", "revealPassphraseButton",
// "copyPassphraseButton", "copyAllButton", "generateNewCodeButton",
// "editPasswordButton"; dialogs "nicknameDialog" ("nicknameField"),
// "passwordDialog" ("passwordNicknameField", "passwordPassphraseField",
// "passwordRevealButton"), "regenerateDialog".
class PairingIdentitySection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* maskedPassphrase =
        "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

    explicit PairingIdentitySection(SyncService* sync, QWidget* parent = nullptr);

    bool isPassphraseHidden() const { return _passphraseHidden; }
    // The note under the code: how many codes there are, rounded down, for
    // codes of `symbols` characters from an alphabet of `alphabetSize`.
    static QString combinationsNote(int alphabetSize, int symbols);
    // The clipboard text of "Copy All Shareable Info".
    static QString shareableInfo(const QString& code, const QString& passphrase);

    OverlayDialog* showEditNicknameDialog();
    OverlayDialog* showEditPasswordDialog();
    OverlayDialog* showRegenerateDialog();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _refresh();
    void _refreshIcons();
    void _notify(const QString& text);
    QCoro::Task<void> _savePassword(QPointer<OverlayDialog> dialog, QString nickname, QString passphrase);
    QCoro::Task<void> _regenerate(QPointer<OverlayDialog> dialog);

    QPointer<SyncService> _sync;
    bool _passphraseHidden = true;
    // What the section shows now; the copy actions use exactly that.
    QString _shownCode;
    QString _shownPassphrase;
    QLabel* _badge = nullptr;
    QLabel* _nickname = nullptr;
    QLabel* _code = nullptr;
    QLabel* _passphrase = nullptr;
    IconLabel* _noteIcon = nullptr;
    QToolButton* _editNickname = nullptr;
    QToolButton* _copyCode = nullptr;
    QToolButton* _reveal = nullptr;
    QToolButton* _copyPassphrase = nullptr;
    QPushButton* _copyAll = nullptr;
    QPushButton* _generate = nullptr;
    QPushButton* _editPassword = nullptr;
};
