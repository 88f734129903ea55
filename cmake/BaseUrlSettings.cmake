# Checks of the portals' base-URL settings, at configure time: a build with a
# setting the program would refuse (or, worse, accept) fails here, naming it.
#
# Each setting must be an absolute https URL with a host, an optional port,
# no user info and no path (a lone "/" is fine), query or fragment. http is
# allowed only for loopback hosts (localhost, 127.0.0.0/8, [::1]), which is
# what the sample portals use. The three hosts must differ: the workstation
# tells its portals apart by host alone.

# The host of a checked URL text, lower case, into `out`; a fatal error naming
# `setting` when the text breaks a rule.
function(velmorant_base_url_host setting text out)
    set(problem "")
    if(NOT text MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)(.*)$")
        set(problem "is not an absolute URL")
    else()
        string(TOLOWER "${CMAKE_MATCH_1}" scheme)
        set(authority "${CMAKE_MATCH_2}")
        set(rest "${CMAKE_MATCH_3}")
        set(port "")
        if(authority MATCHES "@")
            set(problem "holds user info")
        elseif(authority MATCHES "^(\\[[0-9A-Fa-f:.]+\\])(:([0-9]*))?$")
            set(host "${CMAKE_MATCH_1}")
            set(port "${CMAKE_MATCH_3}")
        elseif(authority MATCHES "^([^:]+)(:([0-9]*))?$")
            set(host "${CMAKE_MATCH_1}")
            set(port "${CMAKE_MATCH_3}")
        else()
            set(problem "has no valid host and port")
        endif()
        if(NOT problem)
            string(TOLOWER "${host}" host)
            if(NOT host MATCHES "^\\[" AND host MATCHES "[][ \t\r\n<>^|\\\\%]")
                set(problem "has a host with a forbidden character")
            elseif(port AND port GREATER 65535)
                set(problem "has a port above 65535")
            elseif(NOT rest STREQUAL "" AND NOT rest STREQUAL "/")
                set(problem "has a path, query or fragment (only a lone \"/\" may follow the host)")
            elseif(scheme STREQUAL "http")
                if(NOT host MATCHES "^(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])$")
                    set(problem "uses http with a host that is not loopback (http is for the local sample portals only)")
                endif()
            elseif(NOT scheme STREQUAL "https")
                set(problem "is not an https URL")
            endif()
        endif()
    endif()
    if(problem)
        message(FATAL_ERROR "${setting} \"${text}\" ${problem}.")
    endif()
    set(${out} "${host}" PARENT_SCOPE)
endfunction()

# Checks the three settings and that their hosts differ.
function(velmorant_check_base_url_settings)
    set(seen_hosts "")
    set(seen_settings "")
    foreach(setting VELMORANT_DELIVERY_BASE_URL VELMORANT_ADMIN_BASE_URL VELMORANT_PAY_BASE_URL)
        velmorant_base_url_host(${setting} "${${setting}}" host)
        list(FIND seen_hosts "${host}" earlier)
        if(NOT earlier EQUAL -1)
            list(GET seen_settings ${earlier} other)
            message(FATAL_ERROR "${setting} \"${${setting}}\" has the host of ${other} (${host}); "
                                "each portal needs a host of its own.")
        endif()
        list(APPEND seen_hosts "${host}")
        list(APPEND seen_settings ${setting})
    endforeach()
endfunction()
