/*
 * Turns a captured exception into a caption and a text by throwing it again and letting an ordered
 * chain of handlers pick the matching standard type; a null pointer or a foreign type gets fixed
 * words instead.
 */
#include "Player/ExceptionReport.h"

#include <ios>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {

ExceptionReport caught(const char* caption, const std::exception& error)
{
    // Both strings are copied into the report, so it stays valid after the exception object is
    // gone.
    return {caption, error.what()};
}

}

ExceptionReport describeException(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so it has to be answered before the try.
    if (!error)
        return {"FATAL", "UNKNOWN EXCEPTION"};
    // The order of the handlers is the order of the report's table: a
    // derived type before its base.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc& e) {
        return caught("std::bad_alloc", e);
    } catch (const std::bad_cast& e) {
        return caught("std::bad_cast", e);
    } catch (const std::bad_exception& e) {
        return caught("std::bad_exception", e);
    } catch (const std::bad_typeid& e) {
        return caught("std::bad_typeid", e);
    } catch (const std::ios_base::failure& e) {
        // This type derives from std::runtime_error through std::system_error, so its handler must
        // stay ahead of that one.
        return caught("std::ios_base::failure", e);
    } catch (const std::domain_error& e) {
        return caught("std::domain_error", e);
    } catch (const std::invalid_argument& e) {
        return caught("std::invalid_argument", e);
    } catch (const std::length_error& e) {
        return caught("std::length_error", e);
    } catch (const std::out_of_range& e) {
        return caught("std::out_of_range", e);
    } catch (const std::logic_error& e) {
        return caught("std::logic_error", e);
    } catch (const std::overflow_error& e) {
        return caught("std::overflow_error", e);
    } catch (const std::range_error& e) {
        return caught("std::range_error", e);
    } catch (const std::underflow_error& e) {
        return caught("std::underflow_error", e);
    } catch (const std::runtime_error& e) {
        return caught("std::runtime_error", e);
    } catch (const std::exception& e) {
        return caught("std::exception", e);
    } catch (...) {
        // A thrown int, for example, lands here: it has no what() to quote.
        return {"FATAL", "UNKNOWN EXCEPTION"};
    }
}
