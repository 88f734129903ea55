# cmake -DPROJECT_DIR=… -DWORK_DIR=… -P cases.cmake
#
# Configures the check project once per case: a good case must configure,
# a bad one must fail with a message that names the setting at fault.
cmake_minimum_required(VERSION 3.25)
set(good_delivery "https://delivery.example.test")
set(good_admin "https://admin.example.test/")
set(good_pay "https://pay.example.test:8443")

# Each case: the setting changed, its value, and the setting the message must
# name ("" for a case that must configure).
set(cases
    "PAY|http://127.0.0.3:18080|"
    "PAY|http://localhost|"
    "PAY|http://[::1]:9/|"
    "PAY|HTTPS://Pay.Example.Test|"
    "PAY|https://pay example.test|VELMORANT_PAY_BASE_URL"
    "PAY|pay.example.test|VELMORANT_PAY_BASE_URL"
    "PAY|/pay|VELMORANT_PAY_BASE_URL"
    "PAY|ftp://pay.example.test|VELMORANT_PAY_BASE_URL"
    "PAY|http://pay.example.test|VELMORANT_PAY_BASE_URL"
    "PAY|http://127.0.0.1.example.test|VELMORANT_PAY_BASE_URL"
    "ADMIN|https://user:secret@admin.example.test|VELMORANT_ADMIN_BASE_URL"
    "ADMIN|https://admin.example.test/shop|VELMORANT_ADMIN_BASE_URL"
    "ADMIN|https://admin.example.test/?x=1|VELMORANT_ADMIN_BASE_URL"
    "ADMIN|https://admin.example.test#top|VELMORANT_ADMIN_BASE_URL"
    "ADMIN|https://admin.example.test:99999|VELMORANT_ADMIN_BASE_URL"
    "ADMIN|https://|VELMORANT_ADMIN_BASE_URL"
    "DELIVERY|https://ADMIN.example.test:444|VELMORANT_ADMIN_BASE_URL"
    "DELIVERY||VELMORANT_DELIVERY_BASE_URL"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(LENGTH parts count)
    list(GET parts 0 which)
    list(GET parts 1 value)
    set(named "")
    if(count GREATER 2)
        list(GET parts 2 named)
    endif()
    set(delivery "${good_delivery}")
    set(admin "${good_admin}")
    set(pay "${good_pay}")
    string(TOLOWER "${which}" key)
    set(${key} "${value}")
    math(EXPR index "${index} + 1")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/case-${index}
                "-DVELMORANT_DELIVERY_BASE_URL=${delivery}" "-DVELMORANT_ADMIN_BASE_URL=${admin}"
                "-DVELMORANT_PAY_BASE_URL=${pay}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(named STREQUAL "")
        if(NOT result EQUAL 0)
            list(APPEND failures "${which}=${value} should configure, but: ${output}")
        endif()
    elseif(result EQUAL 0)
        list(APPEND failures "${which}=${value} should fail, but configured")
    elseif(NOT output MATCHES "${named} \"")
        list(APPEND failures "${which}=${value} failed without naming ${named}: ${output}")
    endif()
    file(REMOVE_RECURSE ${WORK_DIR}/case-${index})
endforeach()

if(failures)
    string(REPLACE ";" "\n" text "${failures}")
    message(FATAL_ERROR "${text}")
endif()
