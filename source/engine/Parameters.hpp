#pragma once
// Named, typed module parameters. A module creates each Param once, keeps a
// typed pointer for its own use and lists the same object here, so a write
// found by name is the module's own value. Engine thread only.
//
// Copying a Parameters copies the pointers (shares the objects): a module's
// clone must create its own parameters instead.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Module {

class ParamBase {
public:
    virtual ~ParamBase() = default;
    virtual std::string getName() const = 0;
};

template <typename T>
class Param : public ParamBase {
public:
    Param(std::string paramName, T initial) : name(std::move(paramName)), value(std::move(initial)) {}
    std::string getName() const override { return name; }

private:
    std::string name;

public:
    T value;
};

class Parameters {
public:
    // First parameter whose name equals the text exactly; empty when none.
    std::shared_ptr<ParamBase> getParameterByName(std::string paramName) const;

    // Typed lookup: empty when the name is missing or holds another type.
    template <typename T>
    std::shared_ptr<Param<T>> getParam(const std::string& paramName) const {
        return std::dynamic_pointer_cast<Param<T>>(getParameterByName(paramName));
    }

    const std::vector<std::shared_ptr<ParamBase>>& getParameters() const { return parameters; }

protected:
    // Creates a parameter, lists it and returns the typed pointer.
    template <typename T>
    std::shared_ptr<Param<T>> addParam(std::string paramName, T initial) {
        auto p = std::make_shared<Param<T>>(std::move(paramName), std::move(initial));
        parameters.push_back(p);
        return p;
    }
    void addParameter(std::shared_ptr<ParamBase> param) { parameters.push_back(std::move(param)); }

    std::vector<std::shared_ptr<ParamBase>> parameters;
};

} // namespace Engine::Module
