#pragma once

#include <type_traits>

class QJSEngine;
class QQmlEngine;

// A QML singleton whose instance comes from its static create(QQmlEngine*, QJSEngine*): the QML engine builds a
// default-constructible singleton with its default constructor and never calls create(), so such a type must
// not be default-constructible (no default for every argument, or a constructor others cannot reach). Placed
// at namespace scope where the class is complete, next to its create().
#define QM_QML_FACTORY_SINGLETON(Type)                                                                          \
    static_assert(std::is_same_v<decltype(&Type::create), Type* (*)(QQmlEngine*, QJSEngine*)>,                 \
                  #Type " is a QML singleton made by create(QQmlEngine*, QJSEngine*)");                        \
    static_assert(!std::is_default_constructible_v<Type>,                                                      \
                  #Type " must not be default-constructible: QML would build it without calling create()")
