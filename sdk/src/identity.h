#pragma once
// Defines the identity members that FBSDK_CLASS_IDENTITY declares.
#define FBSDK_DEFINE_IDENTITY(Class, Base)                 \
  const char* Class::ClassName() const { return #Class; }  \
  int Class::GetTypeId() const { return Class::TypeInfo; } \
  bool Class::Is(int typeId) const { return typeId == Class::TypeInfo || Base::Is(typeId); }
