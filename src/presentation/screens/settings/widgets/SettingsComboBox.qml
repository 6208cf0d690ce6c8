import QtQuick
import Quillmere

// The settings screens' drop-down: the application's one drop-down over a list of texts.
AppComboBox {}
