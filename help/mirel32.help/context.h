/* Help context numbers of the topics of mirel32's help. */
#define IDH_CONTENTS	1000
#define IDH_GET_TEMPLATE	1011
#define IDH_TEMPLATE_MANAGER	3070
#define IDH_CATEGORIES	5929
#define IDH_LINKED_FILES	1097
