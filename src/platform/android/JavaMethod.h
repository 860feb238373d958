// A method as the bridge dispatches it, and the binding of typed C++ handlers to it: the handler's
// parameter types are checked against the Java arguments, so a stand-in or proxy method reads like
//   AddMethod("setConsent", [](bool granted) { ... });
//   AddMethod("getCountry", []() -> std::string { return "AT"; });
// A handler taking JavaArgs and returning JavaResult gets the arguments as they came.
#pragma once

#include "platform/android/JavaValue.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace platform::android {

using JavaMethod = std::function<JavaResult(JavaArgs args)>;

namespace detail {

// Finds a handler's result and parameter types. A lambda or functor is read through its
// operator(), so that must be a single, non-template one; a generic lambda does not compile here.
template <class F>
struct CallableTraits : CallableTraits<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
// Mutable lambdas have a non-const operator() and share the const case's types.
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (C::*)(A...) const> {};
template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

// True only for exactly one parameter of type JavaArgs; a handler mixing JavaArgs with others
// counts as typed.
template <class Args>
struct IsRawArgs : std::false_type {};
template <class A>
struct IsRawArgs<std::tuple<A>> : std::is_same<std::remove_cvref_t<A>, JavaArgs> {};

std::string ArgumentCountError(std::size_t expected, std::size_t got, const std::string& signature);
std::string ArgumentTypeError(std::size_t index, const std::string& expected, const JavaValue& got);

template <class... A>
std::string Signature() {
  std::string s;
  ((s += (s.empty() ? "" : ", ") + JavaTypeName<A>()), ...);
  return "(" + s + ")";
}

// Nothing returned becomes an empty success, a JavaResult passes through with its error if it has
// one, and other types are wrapped as a value.
template <class R>
JavaResult WrapResult(auto&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return JavaResult();
  } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, JavaResult>) {
    return call();
  } else {
    return JavaResult(JavaValue(call()));
  }
}

template <class R, class... A, class F, std::size_t... I>
JavaResult InvokeTyped(F& f, JavaArgs args, std::index_sequence<I...>) {
  // The count must be checked first, because the conversion below reads args at every parameter's
  // index.
  if (args.size() != sizeof...(A))
    return JavaResult::Error(JavaErrorKind::BadArguments,
                             ArgumentCountError(sizeof...(A), args.size(), Signature<std::decay_t<A>...>()));
  std::tuple<std::optional<std::decay_t<A>>...> values{args[I].template As<std::decay_t<A>>()...};
  // The extra true keeps the array from being empty for a handler without parameters.
  const std::array<bool, sizeof...(A) + 1> present{std::get<I>(values).has_value()..., true};
  for (std::size_t i = 0; i < sizeof...(A); ++i) {
    // The handler runs only when all arguments convert; otherwise the leftmost misfit is reported.
    if (!present[i]) {
      const std::array<std::string, sizeof...(A)> names{JavaTypeName<A>()...};
      return JavaResult::Error(JavaErrorKind::BadArguments, ArgumentTypeError(i, names[i], args[i]));
    }
  }
  // The converted values are locals used once, so they are moved into the handler; a parameter
  // that is a non-const lvalue reference will not compile.
  return WrapResult<R>([&]() -> decltype(auto) { return f(std::move(*std::get<I>(values))...); });
}

// The tuple pointer is never read; it only lets the compiler deduce the parameter types.
template <class F, class R, class... A>
JavaMethod BindTyped(F&& f, std::tuple<A...>*) {
  // Mutable because fn is called as non-const, so a handler's own state carries over between
  // calls.
  return [fn = std::forward<F>(f)](JavaArgs args) mutable -> JavaResult {
    return InvokeTyped<R, A...>(fn, args, std::index_sequence_for<A...>{});
  };
}

}  // namespace detail

template <class F>
JavaMethod BindJavaMethod(F&& f) {
  using Traits = detail::CallableTraits<std::decay_t<F>>;
  // Raw handlers skip the count and type checks and must do their own.
  if constexpr (detail::IsRawArgs<typename Traits::Args>::value) {
    static_assert(std::is_same_v<typename Traits::Result, JavaResult>, "a raw handler returns JavaResult");
    return JavaMethod(std::forward<F>(f));
  } else {
    return detail::BindTyped<F, typename Traits::Result>(std::forward<F>(f),
                                                         static_cast<typename Traits::Args*>(nullptr));
  }
}

}  // namespace platform::android
