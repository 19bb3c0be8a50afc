#include "shell/qmlmodules.h"

void qml_register_types_Tellwick_Shell();
void qml_register_types_Tellwick_Line();
void qml_register_types_Tellwick_Service();
void qml_register_types_Tellwick_Chat();
void qml_register_types_Tellwick_Rooms();
void qml_register_types_Tellwick_Ui();

namespace tellwick {

void registerQmlModules()
{
    static const bool once = [] {
        qml_register_types_Tellwick_Shell();
        qml_register_types_Tellwick_Line();
        qml_register_types_Tellwick_Service();
        qml_register_types_Tellwick_Chat();
        qml_register_types_Tellwick_Rooms();
        qml_register_types_Tellwick_Ui();
        return true;
    }();
    (void)once;
}

} // namespace tellwick
