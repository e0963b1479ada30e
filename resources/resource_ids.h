// Identifiers shared by the program and its resource script, which the resource
// compiler reads through the C preprocessor: plain #defines only.
#ifndef OSTREL_RESOURCE_IDS_H
#define OSTREL_RESOURCE_IDS_H

#define IDB_LOGO 101
#define IDI_OSTREL 102
#define IDR_MAINMENU 103

#define ID_FILE_OPEN 40001
#define ID_FILE_EXIT 40003
#define ID_FILE_LOAD 40004
#define ID_VIEW_WIREFRAME 40005
#define ID_VIEW_LIGHT_FOLLOWS 40006
#define ID_VIEW_ROTATE 40007
#define ID_HELP_ABOUT 40008
#define ID_VIEW_FIT 40009
#define ID_VIEW_RESET 40010
#define ID_VIEW_FIT_ON_LOAD 40011
#define ID_FILE_SAVE_PICTURE 40012
#define ID_FILE_LOAD_ALL 40013
#define ID_VIEW_PLAY 40014
#define ID_VIEW_SCENE_LIGHTS 40015
#define ID_CAMERA_ORBIT 40100
/* The scene's cameras take the ids after it, one each, at most MAX_MENU_CAMERAS. */
#define ID_CAMERA_FIRST 40101
#define MAX_MENU_CAMERAS 64

#endif
