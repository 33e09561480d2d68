#include "dirclean/listing_filter.h"
