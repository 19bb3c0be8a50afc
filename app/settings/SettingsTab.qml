import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Service

// The settings screen, in both layouts: one scrolling column of collapsible
// sections, all closed at start. The line's settings show by the rules of
// LineSettings; their dialogs open over the window.
Item {
    id: tab

    required property var state
    readonly property var look: state.look
    readonly property var info: state.appInfo
    readonly property var settings: state.lineSettings

    objectName: "settingsTab"

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ThinScrollBar {
            look: tab.look
        }

        Column {
            id: column
            x: 16
            y: 0
            width: flick.width - 32
            spacing: 10

            Item {
                width: column.width
                height: 60
                Text {
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Settings"
                    color: tab.look.ink
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    font.letterSpacing: -0.2
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Account"
                AccountSection {
                    width: parent.width
                    state: tab.state
                }
            }
            SettingsSection {
                visible: tab.settings.mobileShown
                width: column.width
                look: tab.look
                info: tab.info
                title: "Your mobile number"
                LinkRow {
                    objectName: "myMobileRow"
                    width: parent.width
                    look: tab.look
                    icon: "smartphone"
                    value: tab.settings.myMobileText
                    note: "Colleagues' phones use this to recognise you in their contacts, so they can message you here"
                    action: () => tab.settings.mobileEditor.open()
                }
            }
            SettingsSection {
                visible: tab.settings.agentSectionsShown
                width: column.width
                look: tab.look
                info: tab.info
                title: "How calls are answered"
                AnswerModes {
                    width: parent.width
                    look: tab.look
                    settings: tab.settings
                }
            }
            SettingsSection {
                visible: tab.settings.agentSectionsShown
                width: column.width
                look: tab.look
                info: tab.info
                title: "Forward number"
                LinkRow {
                    objectName: "forwardRow"
                    width: parent.width
                    look: tab.look
                    icon: "phone_forwarded"
                    value: tab.settings.transfer.forwardRowText
                    valueRed: tab.settings.transfer.forwardRowRed
                    note: "Callers who ask to speak to someone are put through here"
                    chevron: tab.settings.transfer.transferLoaded
                    action: () => tab.settings.transfer.transferLoaded ? tab.settings.forwardEditor.open()
                                                                       : tab.settings.transfer.retry()
                }
            }
            SettingsSection {
                visible: tab.settings.agentSectionsShown
                width: column.width
                look: tab.look
                info: tab.info
                title: "Staff list"
                StaffList {
                    width: parent.width
                    look: tab.look
                    settings: tab.settings
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Appearance"
                Repeater {
                    model: tab.look.themeModes
                    ChoiceRow {
                        required property var modelData
                        objectName: "theme " + modelData.key
                        width: parent.width
                        look: tab.look
                        title: modelData.label
                        subtitle: modelData.description
                        chosen: tab.look.themeMode === modelData.key
                        action: () => tab.look.chooseTheme(modelData.key)
                    }
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Accent colour"
                AccentPicker {
                    width: parent.width
                    look: tab.look
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Background"
                BackgroundPicker {
                    width: parent.width
                    look: tab.look
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Ringtone"
                Repeater {
                    model: tab.state.tones.ringtoneKeys
                    ChoiceRow {
                        required property string modelData
                        required property int index
                        objectName: "ringtone " + modelData
                        width: parent.width
                        look: tab.look
                        title: tab.state.tones.ringtoneLabels[index]
                        chosen: tab.state.tones.ringtone === modelData
                        action: () => tab.state.tones.setRingtone(modelData)
                    }
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Another device"
                AnotherDevice {
                    width: parent.width
                    state: tab.state
                }
            }
            SettingsSection {
                width: column.width
                look: tab.look
                info: tab.info
                title: "Diagnostics"
                LogBox {
                    width: parent.width
                    height: 240
                    maxHeight: 240
                    state: tab.state
                }
            }
        }
    }

    KeepInView {
        flickable: flick
    }

    ForwardDialog {
        look: tab.look
        editor: tab.settings.forwardEditor
    }
    ConfirmDialog {
        objectName: "clearForwardDialog"
        look: tab.look
        title: "Remove the forward number?"
        text: tab.settings.forwardEditor.confirmText
        actionLabel: "Remove"
        cancelLabel: "Keep it"
        readonly property bool wanted: tab.settings.forwardEditor.confirming
        onWantedChanged: if (wanted) open()
        onConfirmed: tab.settings.forwardEditor.answerClear(true)
        onCancelled: tab.settings.forwardEditor.answerClear(false)
    }
    StaffDialog {
        look: tab.look
        editor: tab.settings.staffEditor
    }
    MobileDialog {
        look: tab.look
        editor: tab.settings.mobileEditor
    }
}
