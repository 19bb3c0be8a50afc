#include "shell/qmlmodules.h"

void qml_register_types_Tellwick_Ui();
void qml_register_types_Tellwick_Records();
void qml_register_types_Tellwick_Line();
void qml_register_types_Tellwick_Keypad();
void qml_register_types_Tellwick_Contacts();
void qml_register_types_Tellwick_Recents();
void qml_register_types_Tellwick_Call();
void qml_register_types_Tellwick_Service();
void qml_register_types_Tellwick_Settings();
void qml_register_types_Tellwick_Messages();
void qml_register_types_Tellwick_Chat();
void qml_register_types_Tellwick_Rooms();
void qml_register_types_Tellwick_Shell();

namespace tellwick {

void registerQmlModules()
{
    static const bool once = [] {
        qml_register_types_Tellwick_Ui();
        qml_register_types_Tellwick_Records();
        qml_register_types_Tellwick_Line();
        qml_register_types_Tellwick_Keypad();
        qml_register_types_Tellwick_Contacts();
        qml_register_types_Tellwick_Recents();
        qml_register_types_Tellwick_Call();
        qml_register_types_Tellwick_Service();
        qml_register_types_Tellwick_Settings();
        qml_register_types_Tellwick_Messages();
        qml_register_types_Tellwick_Chat();
        qml_register_types_Tellwick_Rooms();
        qml_register_types_Tellwick_Shell();
        return true;
    }();
    (void)once;
}

} // namespace tellwick
