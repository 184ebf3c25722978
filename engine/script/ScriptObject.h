#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/script/ScriptFormat.h"

// Element of the object value types (Sprite, Sound, Font, File, Button, Input). The command
// classes that own those types derive their element from ScriptObject and register a factory;
// a variable's element is an ObjectSlot that makes its object on first use, so tables can be
// built before (or without) the command libraries.
class ScriptObject {
 public:
  virtual ~ScriptObject() = default;
  // Returns the element to its default state (a variable-table reset).
  virtual void Reset() = 0;
  // Expires when the element is destroyed (its variable goes away; a reset keeps it): whoever
  // keeps a pointer to an element outside its variable holds this beside it and drops the
  // pointer once it has expired.
  std::weak_ptr<const void> Lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

using ScriptObjectFactory = std::function<std::unique_ptr<ScriptObject>()>;

// Registers the factory of one object value type; called once at start-up before scripts load.
void RegisterObjectFactory(spt::ValueType type, ScriptObjectFactory factory);

// One element of an object-typed variable. Its address is the element identity that arguments
// and references hold, so it never moves while its variable lives.
class ObjectSlot {
 public:
  ObjectSlot() = default;
  explicit ObjectSlot(spt::ValueType type) : type_(type) {}
  ObjectSlot(ObjectSlot&&) = default;
  ObjectSlot& operator=(ObjectSlot&&) = default;

  spt::ValueType Type() const { return type_; }
  // The object, made by the registered factory on first use; null when none is registered.
  // Inline once made: a direct statement asks it at every run.
  ScriptObject* Get() { return object_ ? object_.get() : Made(); }
  // Typed access for the command class that registered the type.
  template <typename T>
  T* As() {
    return static_cast<T*>(Get());
  }
  bool HasObject() const { return object_ != nullptr; }
  // Made on first use like Get; expires when the element goes with its variable, so that an
  // object that keeps a pointer to another variable's element (a button's sprite and sounds)
  // can tell that it is gone.
  std::weak_ptr<ScriptObject> Watch() {
    Get();
    return object_;
  }
  void Reset() {
    if (object_) object_->Reset();
  }

 private:
  // Get's first use: the object from the registered factory.
  ScriptObject* Made();

  spt::ValueType type_ = spt::ValueType::Sprite;
  std::shared_ptr<ScriptObject> object_;
};
