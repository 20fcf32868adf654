#pragma once

class QObject;
class QValidator;
struct TPropertyDeclaration;

// What typing into a property's text editor may produce: for an integer field digits up to the
// width of its range's bounds (and a sign where the range goes below zero), for a floating-point
// field a decimal number (with a point or a comma), for a PIN or a digits-only string digits up to
// its width, for a hexadecimal code its digits in upper case. nullptr for a field that takes text. Whether
// the number lies within its range is left to the property's rules, which say so naming the field; an empty
// entry is always accepted, as it leaves the property unset.
QValidator* NewEditorValidator(const TPropertyDeclaration& _declaration, QObject* _parent);
